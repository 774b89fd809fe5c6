// A command's error text, shown as it came.
export default function ErrorBanner({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <div className="banner banner-error" role="alert">
      {error}
    </div>
  );
}
