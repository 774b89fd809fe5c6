// One row of the crate tree: chevron, icon, and the name or its rename field.
import { useState, type KeyboardEvent } from "react";
import type { NodeRendererProps } from "react-arborist";
import { canRenameNode, renameProblem } from "./crateEdits";
import type { CrateTreeNode } from "./crateTree";

function RowIcon({ node }: { node: CrateTreeNode }) {
  const common = {
    width: 14,
    height: 14,
    viewBox: "0 0 24 24",
    fill: "none",
    stroke: "currentColor",
    strokeWidth: 2,
    strokeLinecap: "round" as const,
    strokeLinejoin: "round" as const,
  };
  if (!node.isTrack) {
    return (
      <svg {...common} aria-hidden="true">
        <path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
      </svg>
    );
  }
  if (node.isReference) {
    return (
      <svg {...common} role="img" aria-label="Referência">
        <path d="M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7" />
        <path d="M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7" />
      </svg>
    );
  }
  return (
    <svg {...common} aria-hidden="true">
      <path d="M9 18V5l12-2v13" />
      <circle cx="6" cy="18" r="3" />
      <circle cx="18" cy="16" r="3" />
    </svg>
  );
}

function RenameField({ initial, onCommit, onCancel }: { initial: string; onCommit(name: string): void; onCancel(): void }) {
  const [text, setText] = useState(initial);
  const [problem, setProblem] = useState<string | null>(null);
  // A bad name stays in the field with its reason, so it never reaches the batch.
  const commit = () => {
    const refused = renameProblem(text);
    setProblem(refused);
    if (refused === null) onCommit(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === "Enter") commit();
    else if (event.key === "Escape") onCancel();
  };
  return (
    <>
      <input
        className="crate-tree-rename-input"
        autoFocus
        value={text}
        aria-invalid={problem !== null}
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => {
          setText(event.target.value);
          setProblem(null);
        }}
        onKeyDown={onKeyDown}
        onBlur={commit}
        onClick={(event) => event.stopPropagation()}
        onDoubleClick={(event) => event.stopPropagation()}
      />
      {problem !== null && (
        <span className="crate-tree-rename-problem" role="alert" title={problem}>
          {problem}
        </span>
      )}
    </>
  );
}

export default function CrateTreeRow({ node, style, dragHandle }: NodeRendererProps<CrateTreeNode>) {
  const data = node.data;
  const isCrate = !data.isTrack;
  return (
    <div
      ref={dragHandle}
      style={style}
      className={node.isSelected ? "crate-tree-row selected" : "crate-tree-row"}
      data-row-name={data.name}
    >
      {isCrate && (
        <span
          className="chevron"
          onClick={(event) => {
            event.stopPropagation();
            node.toggle();
          }}
        >
          {node.isOpen ? "▾" : "▸"}
        </span>
      )}
      <RowIcon node={data} />
      {node.isEditing ? (
        <RenameField initial={data.name} onCommit={(name) => node.submit(name)} onCancel={() => node.reset()} />
      ) : (
        <>
          <span
            className="crate-tree-name"
            onDoubleClick={() => {
              if (canRenameNode(data)) void node.edit();
            }}
          >
            {data.name}
          </span>
          {data.isReference && <span className="muted"> (referência)</span>}
        </>
      )}
    </div>
  );
}
