import FullPageScreen from "../widgets/FullPageScreen";

export default function LoadingScreen() {
  return (
    <FullPageScreen>
      <p className="muted">Carregando…</p>
    </FullPageScreen>
  );
}
