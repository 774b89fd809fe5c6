// A command's error text, shown as it came. `shownAt` changes when the same text is shown
// again for a new action, so that it is brought into view again.
import Notice from "./Notice";

export default function ErrorBanner({ error, shownAt }: { error: string | null; shownAt?: number }) {
  if (error === null) return null;
  return (
    <Notice tone="error" shown={shownAt === undefined ? error : `${shownAt} ${error}`}>
      {error}
    </Notice>
  );
}
