import { describe, expect, it } from "vitest";
import { frameThrottle } from "./frameThrottle";
import { windowRange } from "./windowRange";

describe("windowRange", () => {
  const tens = Array.from({ length: 100 }, () => 10);
  it.each([
    // scrollTop, viewport, margin -> start, end, before, after
    [0, 50, 0, 0, 5, 0, 950],
    [0, 50, 20, 0, 7, 0, 930],
    [105, 50, 0, 10, 16, 100, 840],
    [105, 50, 20, 8, 18, 80, 820],
    [990, 50, 0, 99, 100, 990, 0],
    [5000, 50, 0, 100, 100, 1000, 0],
  ])("at %s with %s on screen and a margin of %s draws rows %s to %s", (scrollTop, viewport, margin, start, end, before, after) => {
    expect(windowRange(tens, scrollTop, viewport, margin)).toEqual({ start, end, before, after });
  });

  it("counts rows of other heights, and draws everything that fits", () => {
    expect(windowRange([100, 5, 5, 100], 102, 10, 0)).toEqual({ start: 1, end: 4, before: 100, after: 0 });
    expect(windowRange([30, 40], 0, 500, 0)).toEqual({ start: 0, end: 2, before: 0, after: 0 });
    expect(windowRange([], 0, 500, 0)).toEqual({ start: 0, end: 0, before: 0, after: 0 });
  });
});

describe("frameThrottle", () => {
  // A throttle whose frames run when the test says so.
  function throttleWithFrames() {
    const frames: Array<() => void> = [];
    const committed: number[] = [];
    const throttle = frameThrottle<number>(
      (value) => committed.push(value),
      (run) => frames.push(run),
      () => frames.pop(),
    );
    return { frames, committed, throttle };
  }

  it("commits the last value of each frame once, and nothing after a cancel", () => {
    const { frames, committed, throttle } = throttleWithFrames();
    for (const value of [1, 2, 3]) throttle.push(value);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(committed).toEqual([3]);
    throttle.push(4);
    throttle.cancel();
    expect(frames).toHaveLength(0);
    throttle.push(5);
    frames.shift()!();
    expect(committed).toEqual([3, 5]);
  });

  it("commits a waiting value at once on a flush, and only once", () => {
    const { frames, committed, throttle } = throttleWithFrames();
    const { flush } = throttle; // screens call it detached
    flush();
    expect(committed).toEqual([]);
    throttle.push(1);
    throttle.push(2);
    flush();
    expect(committed).toEqual([2]);
    expect(frames).toHaveLength(0);
    flush();
    expect(committed).toEqual([2]);
  });
});
