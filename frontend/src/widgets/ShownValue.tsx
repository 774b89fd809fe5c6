// A read-only labelled value; a missing one shows a dash.
export default function ShownValue({ label, value }: { label: string; value: string | null }) {
  return (
    <div className="field">
      <label>{label}</label>
      <div className="path-row">
        <span className="path-value">{value ?? "—"}</span>
      </div>
    </div>
  );
}
