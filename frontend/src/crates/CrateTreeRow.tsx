// One row of the crate tree: chevron, icon, and the name or its rename field.
import { memo, type DragEvent, type MouseEvent } from "react";
import { canDragNode, canRenameNode } from "./crateEdits";
import type { CrateTreeNode } from "./crateTree";
import ControlMark from "../widgets/ControlMark";
import RenameField from "./RenameField";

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

export const kRowHeight = 30;
export const kIndent = 20;

// What a row hands back; the tree keeps these stable so a memoised row redraws only on its own change.
export interface RowActions {
  onToggle(id: string): void;
  onClick(id: string, event: MouseEvent): void;
  onStartRename(id: string): void;
  onCommitRename(id: string, name: string): void;
  onCancelRename(): void;
  onDragStart(id: string, event: DragEvent): void;
}

interface Props {
  node: CrateTreeNode;
  index: number;
  depth: number;
  open: boolean;
  selected: boolean;
  focused: boolean;
  editing: boolean;
  dropInto: boolean;
  actions: RowActions;
}

function CrateTreeRow({ node, index, depth, open, selected, focused, editing, dropInto, actions }: Props) {
  const isCrate = !node.isTrack;
  const classes = ["crate-tree-row"];
  if (selected) classes.push("selected");
  if (focused) classes.push("focused");
  if (dropInto) classes.push("drop-into");
  if (editing) classes.push("editing");
  return (
    <div
      role="treeitem"
      aria-level={depth + 1}
      aria-selected={selected}
      aria-expanded={isCrate ? open : undefined}
      draggable={!editing && canDragNode(node)}
      style={{ top: index * kRowHeight, height: kRowHeight, paddingLeft: `calc(var(--space-2) + ${depth * kIndent}px)` }}
      className={classes.join(" ")}
      data-row-name={node.name}
      onClick={(event) => actions.onClick(node.id, event)}
      onDragStart={(event) => actions.onDragStart(node.id, event)}
    >
      {isCrate && (
        <span
          className="chevron"
          onClick={(event) => {
            event.stopPropagation();
            actions.onToggle(node.id);
          }}
        >
          <ControlMark kind={open ? "open" : "closed"} size={14} />
        </span>
      )}
      <RowIcon node={node} />
      {editing ? (
        <RenameField
          initial={node.name}
          onCommit={(name) => actions.onCommitRename(node.id, name)}
          onCancel={actions.onCancelRename}
        />
      ) : (
        <>
          <span
            className="crate-tree-name"
            onDoubleClick={() => {
              if (canRenameNode(node)) actions.onStartRename(node.id);
            }}
          >
            {node.name}
          </span>
          {node.isReference && <span className="muted"> (referência)</span>}
        </>
      )}
    </div>
  );
}

export default memo(CrateTreeRow);
