// The virtualised crate tree; the screen owns the rows and answers its two events.
import { Tree } from "react-arborist";
import CrateTreeRow from "./CrateTreeRow";
import { canDragNode, canRenameNode, dropRefused } from "./crateEdits";
import type { CrateTreeNode } from "./crateTree";
import "./crates.css";

interface Props {
  tree: CrateTreeNode[];
  onRename(id: string, name: string): void;
  onMove(dragged: CrateTreeNode[], parentId: string | null, index: number): void;
}

export default function CrateTree({ tree, onRename, onMove }: Props) {
  return (
    <div className="crate-tree">
      <Tree<CrateTreeNode>
        data={tree}
        width="100%"
        height={520}
        rowHeight={30}
        indent={20}
        openByDefault
        disableEdit={(data) => !canRenameNode(data)}
        disableDrag={(data) => !canDragNode(data)}
        disableDrop={({ parentNode, dragNodes }) =>
          dropRefused(parentNode.isRoot ? null : parentNode.data, dragNodes.map((dragged) => dragged.data))
        }
        onRename={({ id, name }) => onRename(id, name)}
        onMove={({ dragNodes, parentId, index }) => onMove(dragNodes.map((dragged) => dragged.data), parentId, index)}
      >
        {CrateTreeRow}
      </Tree>
    </div>
  );
}
