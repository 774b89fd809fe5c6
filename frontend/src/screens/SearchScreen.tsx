import PlaceholderScreen from "./PlaceholderScreen";

export default function SearchScreen() {
  return (
    <PlaceholderScreen
      title="Pesquisa"
      note="A pesquisa global pela biblioteca ainda não foi implementada — depende do explorador de biblioteca, previsto para uma etapa futura da evolução do Tavix."
    />
  );
}
