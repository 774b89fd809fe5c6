// Holds back a stream of values so that at most one reaches `commit` per animation frame: the
// last one of the frame. Progress events come far faster than a screen can draw them.
export interface FrameThrottle<T> {
  push(value: T): void;
  // Drops a value still waiting for its frame.
  cancel(): void;
  // Commits a value still waiting for its frame now, so it is drawn before what follows.
  flush(): void;
}

type Schedule = (run: () => void) => number;
type Unschedule = (handle: number) => void;

export function frameThrottle<T>(
  commit: (value: T) => void,
  schedule: Schedule = (run) => requestAnimationFrame(run),
  unschedule: Unschedule = (handle) => cancelAnimationFrame(handle),
): FrameThrottle<T> {
  let waiting: { value: T } | null = null;
  let handle: number | null = null;
  // Detached calls (`const { flush } = throttle`) must work too: no `this` here.
  const cancel = () => {
    if (handle !== null) unschedule(handle);
    handle = null;
    waiting = null;
  };
  return {
    push(value) {
      waiting = { value };
      if (handle !== null) return;
      handle = schedule(() => {
        handle = null;
        const taken = waiting;
        waiting = null;
        if (taken !== null) commit(taken.value);
      });
    },
    cancel,
    flush() {
      const taken = waiting;
      cancel();
      if (taken !== null) commit(taken.value);
    },
  };
}
