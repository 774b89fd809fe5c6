// The preview's changes, grouped by kind in a fixed order.
import type { CrateChange } from "../records";
import CrateChangeRow from "./CrateChangeRow";
import { groupChanges } from "./changeGroups";

export default function CrateChangeList({ changes }: { changes: CrateChange[] }) {
  if (changes.length === 0) return <p className="muted">Nenhuma alteração encontrada.</p>;
  return (
    <div className="changes-list">
      {groupChanges(changes).map((group) => (
        <section key={group.kind} className="change-group">
          <h4>
            {group.heading} <span className="muted">({group.changes.length})</span>
          </h4>
          <ul>
            {group.changes.map((change, index) => (
              <CrateChangeRow key={`${change.file_name}-${index}`} change={change} />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}
