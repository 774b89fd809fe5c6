// Runs a screen's commands that report progress as events; see commandWithEvents.ts.
import { useEffect, useState } from "react";
import { commandWithEventsRunner, type CommandWithEventsRunner } from "./commandWithEvents";

export function useCommandWithEvents(): CommandWithEventsRunner["run"] {
  const [runner] = useState(commandWithEventsRunner);
  useEffect(() => {
    runner.open();
    return () => runner.close();
  }, [runner]);
  return runner.run;
}
