// The preview's changes, grouped by kind in a fixed order; each group draws only the rows on
// screen.
import { useMemo } from "react";
import type { CrateChange } from "../records";
import WindowedList from "../widgets/WindowedList";
import CrateChangeRow from "./CrateChangeRow";
import { groupChanges } from "./changeGroups";

const changeKey = (change: CrateChange, index: number) => `${change.file_name}-${index}`;
const renderChange = (change: CrateChange) => <CrateChangeRow change={change} />;

export default function CrateChangeList({ changes }: { changes: CrateChange[] }) {
  const groups = useMemo(() => groupChanges(changes), [changes]);
  if (changes.length === 0) return <p className="muted">Nenhuma alteração encontrada.</p>;
  return (
    <div className="changes-list">
      {groups.map((group) => (
        <section key={group.kind} className="change-group">
          <h4>
            {group.heading} <span className="muted">({group.changes.length})</span>
          </h4>
          <WindowedList
            as="ul"
            items={group.changes}
            estimatedHeight={42}
            maxHeight={420}
            itemKey={changeKey}
            renderItem={renderChange}
          />
        </section>
      ))}
    </div>
  );
}
