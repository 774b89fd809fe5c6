// The inline rename of a crate row: a bad name stays in the field with its reason, shown whole
// under the row.
import { useId, useRef, useState, type KeyboardEvent } from "react";
import { useBroughtIntoView } from "../widgets/useBroughtIntoView";
import { renameProblem } from "./crateEdits";

interface Props {
  initial: string;
  onCommit(name: string): void;
  onCancel(): void;
}

export default function RenameField({ initial, onCommit, onCancel }: Props) {
  const [text, setText] = useState(initial);
  const [problem, setProblem] = useState<string | null>(null);
  const problemId = useId();
  const problemElement = useBroughtIntoView<HTMLSpanElement>(problem);
  // The field leaving the page may blur it: that must not commit after an Escape or a commit.
  const ended = useRef(false);
  const commit = () => {
    if (ended.current) return;
    const refused = renameProblem(text);
    setProblem(refused);
    if (refused !== null) return;
    ended.current = true;
    onCommit(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    event.stopPropagation();
    if (event.key === "Enter") commit();
    else if (event.key === "Escape") {
      ended.current = true;
      onCancel();
    }
  };
  return (
    <>
      <input
        className="crate-tree-rename-input"
        autoFocus
        value={text}
        aria-invalid={problem !== null}
        aria-describedby={problem !== null ? problemId : undefined}
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => {
          setText(event.target.value);
          setProblem(null);
        }}
        onKeyDown={onKeyDown}
        onBlur={commit}
        onClick={(event) => event.stopPropagation()}
        onDoubleClick={(event) => event.stopPropagation()}
        onMouseDown={(event) => event.stopPropagation()}
        onDragStart={(event) => event.preventDefault()}
      />
      {problem !== null && (
        <span ref={problemElement} id={problemId} className="crate-tree-rename-problem" role="alert">
          {problem}
        </span>
      )}
    </>
  );
}
