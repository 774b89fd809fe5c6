// State that follows a fast stream of values at most once per animation frame.
import { useEffect, useMemo, useState } from "react";
import { flushSync } from "react-dom";
import { frameThrottle } from "./frameThrottle";

export function useFrameState<T>(
  initial: T,
): [T, (value: T) => void, (value: T) => void, () => void] {
  const [value, setValue] = useState<T>(initial);
  // Drawn in the frame that takes the value: left to React's scheduler, the render waits behind
  // the event deliveries queued meanwhile, and during a burst the text would stand still.
  const throttle = useMemo(() => frameThrottle<T>((next) => flushSync(() => setValue(next))), []);
  useEffect(() => () => throttle.cancel(), [throttle]);
  // `push` waits for the next frame; `set` replaces the value now and drops a waiting one;
  // `flush` commits a waiting one now (the last progress before a result).
  const set = useMemo(
    () => (next: T) => {
      throttle.cancel();
      setValue(next);
    },
    [throttle],
  );
  return [value, throttle.push, set, throttle.flush];
}
