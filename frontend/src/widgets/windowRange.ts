// Which rows of a windowed list are drawn: those that meet the viewport, plus a margin.
export interface WindowRange {
  start: number; // first row drawn
  end: number; // one past the last row drawn
  before: number; // height of the rows above, left undrawn
  after: number; // height of the rows below, left undrawn
}

export function windowRange(heights: readonly number[], scrollTop: number, viewport: number, margin: number): WindowRange {
  const top = Math.max(0, scrollTop - margin);
  const bottom = scrollTop + viewport + margin;
  let offset = 0;
  let start = 0;
  while (start < heights.length && offset + heights[start] <= top) offset += heights[start++];
  const before = offset;
  let end = start;
  while (end < heights.length && offset < bottom) offset += heights[end++];
  let after = 0;
  for (let i = end; i < heights.length; i++) after += heights[i];
  return { start, end, before, after };
}
