// A section whose feature does not exist yet: its title and a note on what will come.
import RoutedScreen from "../widgets/RoutedScreen";

export default function PlaceholderScreen({ title, note }: { title: string; note?: string }) {
  return (
    <RoutedScreen title={title}>
      {note !== undefined && (
        <div className="banner">
          <p>{note}</p>
        </div>
      )}
    </RoutedScreen>
  );
}
