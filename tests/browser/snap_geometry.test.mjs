// The page's snap and selection geometry (hostsim/web/snap.js), without a browser: which
// point each snap kind finds near a cursor, ortho, and the window and fill tests.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';

const Snap = createRequire(import.meta.url)('../../hostsim/web/snap.js');

const ALL = new Set(Snap.KINDS);
const line = (id, a, b) => ({ id, type: 'line', points: [a, b] });
const box = (id, x0, y0, x1, y1) => ({ id, type: 'polyline', closed: true, points: [[x0, y0], [x1, y0], [x1, y1], [x0, y1]] });
// A trace's outline as the page draws it: its width across the centre line.
const helpers = {
  traceCorners: (e) => {
    const [s, t] = e.points, l = Math.hypot(t[0] - s[0], t[1] - s[1]);
    const nx = -(t[1] - s[1]) / l * e.width / 2, ny = (t[0] - s[0]) / l * e.width / 2;
    return [[s[0] + nx, s[1] + ny], [t[0] + nx, t[1] + ny], [t[0] - nx, t[1] - ny], [s[0] - nx, s[1] - ny]];
  },
  // A block that draws one line from its base 10 along x, put at the insert's point.
  flatten: (e) => [line(0, e.points[0], [e.points[0][0] + 10, e.points[0][1]])],
};
const find = (entities, cursor, kinds = ALL, base = null) =>
  Snap.find(entities, cursor, { kinds: new Set(kinds), aperture: 1, base, helpers });

describe('snaps', () => {
  const slanted = line(1, [0.1, 0.2], [7.3, 5.9]);
  const cases = [
    // [what, entities, cursor, kinds, base, kind found, point found]
    ['an end of a line, as its own value', [slanted], [7, 5.5], ALL, null, 'endpoint', [7.3, 5.9]],
    ['the midpoint of a line', [slanted], [3.9, 3], ALL, null, 'midpoint', [(0.1 + 7.3) / 2, (0.2 + 5.9) / 2]],
    ['the nearer of an end and a midpoint', [line(1, [0, 0], [1.2, 0])], [0.5, 0.1], ALL, null, 'midpoint', [0.6, 0]],
    ['a closed polyline\'s closing edge', [box(1, 0, 0, 10, 4)], [0.2, 2.1], ALL, null, 'midpoint', [0, 2]],
    ['two lines crossing away from their ends', [line(1, [0, 0], [10, 10]), line(2, [0, 10], [10, 0])], [5.3, 4.9],
      ALL, null, 'intersection', [5, 5]],
    ['a box edge crossed by a line, its edge coordinate exact', [box(1, 0, 0, 10, 4), line(2, [3, -2], [4, 6])], [3.3, 4.2],
      ALL, null, 'intersection', [3.75, 4]],
    ['perpendicular from the base onto a box edge', [box(1, 0, 0, 10, 4)], [3.2, 3.6], ALL, [3.1, 20], 'perpendicular', [3.1, 4]],
    ['no perpendicular where its foot is off the segment', [line(1, [0, 0], [10, 0])], [9.6, 0.3], ['perpendicular'], [12, 5],
      null, null],
    ['nearest on a line, when the point snaps are off', [line(1, [0, 0], [10, 0])], [3.3, 0.4], ['nearest', 'endpoint'], null,
      'nearest', [3.3, 0]],
    ['the centre of a circle, near its curve', [{ id: 1, type: 'circle', points: [[5, 5]], radius: 3 }], [8.2, 5.3], ALL, null,
      'centre', [5, 5]],
    ['an arc\'s end', [{ id: 1, type: 'arc', points: [[0, 0]], radius: 2, start: 0, end: Math.PI / 2 }], [0.2, 2.1], ALL, null,
      'endpoint', [2 * Math.cos(Math.PI / 2), 2]],
    ['nearest on an arc stays on the arc', [{ id: 1, type: 'arc', points: [[0, 0]], radius: 2, start: 0, end: Math.PI / 2 }],
      [1.5, 1.5], ['nearest'], null, 'nearest', [2 * Math.cos(Math.PI / 4), 2 * Math.sin(Math.PI / 4)]],
    ['a line and a circle crossing', [{ id: 1, type: 'circle', points: [[0, 0]], radius: 5 }, line(2, [-10, 3], [10, 3])],
      [4.2, 3.1], ['intersection'], null, 'intersection', [4, 3]],
    ['a text\'s insertion point', [{ id: 1, type: 'text', points: [[2, 2]], text: 'Circle', height: 1 }], [2.3, 2.2], ALL, null,
      'insertion', [2, 2]],
    ['an insert\'s block geometry', [{ id: 1, type: 'insert', block: 'B', points: [[20, 0]], scale: 1 }], [29.8, 0.1], ALL, null,
      'endpoint', [30, 0]],
    ['a trace\'s centre line carries the point given', [{ id: 1, type: 'trace', points: [[0, 0], [10, 0]], width: 4 }], [0.3, 0.2],
      ALL, null, 'endpoint', [0, 0]],
    ['nothing within the aperture', [slanted], [20, 20], ALL, null, null, null],
    ['a kind that is off is not offered', [slanted], [7, 5.5], ['midpoint'], null, null, null],
  ];
  for (const [what, entities, cursor, kinds, base, kind, point] of cases) {
    test(what, () => {
      const snap = find(entities, cursor, kinds, base);
      if (kind === null) return assert.equal(snap, null);
      assert.ok(snap, 'a snap is found');
      assert.equal(snap.kind, kind);
      assert.equal(snap.name, Snap.NAMES[kind]);
      assert.deepEqual(snap.point, point);
    });
  }

  test('geometry is cached by the entity object and made again for a new block definition', () => {
    let calls = 0, block = { v: 1 };
    const of = Snap.cache({ flatten: (e) => { calls++; return helpers.flatten(e); } }, () => block);
    const e = { id: 1, type: 'insert', block: 'B', points: [[0, 0]], scale: 1 };
    assert.equal(of(e), of(e));
    assert.equal(calls, 1);
    block = { v: 2 };
    of(e);
    assert.equal(calls, 2);
  });

  test('the box index lists only the entities whose box comes near', () => {
    const far = line(2, [50, 50], [60, 60]), near = box(1, 0, 0, 10, 4);
    const index = Snap.boxIndex([near, far, { id: 3, type: 'polyline', points: [] }], Snap.cache(helpers));
    assert.deepEqual(index.near([11, 2], 1.5), [near]);
    assert.deepEqual(index.near([11, 2], 0.5), []);
  });

  test('ortho holds the point horizontal or vertical from the base', () => {
    assert.deepEqual(Snap.ortho([1, 1], [5, 2]), [5, 1]);
    assert.deepEqual(Snap.ortho([1, 1], [2, -6]), [1, -6]);
  });
});

describe('selection', () => {
  const g = (e) => Snap.geometry(e, helpers);
  const window = Snap.rect([0, 0], [10, 10]);
  const cases = [
    // [what, entity, wholly inside, crossing]
    ['a line inside', line(1, [1, 1], [9, 9]), true, true],
    ['a line across an edge', line(1, [5, 5], [15, 5]), false, true],
    ['a line through the window, both ends outside', line(1, [-5, 5], [15, 5]), false, true],
    ['a line outside', line(1, [11, 0], [20, 9]), false, false],
    ['a circle round the window', { id: 1, type: 'circle', points: [[5, 5]], radius: 20 }, false, false],
    ['a circle across an edge', { id: 1, type: 'circle', points: [[12, 5]], radius: 3 }, false, true],
    ['a solid the window lies in', { id: 1, type: 'solid', points: [[-50, -50], [50, -50], [0, 50]] }, false, true],
    ['a text whose box reaches in', { id: 1, type: 'text', points: [[8, 4]], text: 'Square', height: 2 }, false, true],
    ['an arc whose bulge is inside, its ends outside', { id: 1, type: 'arc', points: [[5, -6]], radius: 8, start: Math.PI / 4,
      end: 3 * Math.PI / 4 }, false, true],
  ];
  for (const [what, e, inside, crossing] of cases) {
    test(what, () => {
      assert.equal(Snap.inside(g(e), window), inside, 'wholly inside');
      assert.equal(Snap.crosses(g(e), window), crossing, 'crossing');
    });
  }

  test('a click inside a filled shape, and not inside an outline', () => {
    const solid = g({ id: 1, type: 'solid', points: [[0, 0], [10, 0], [5, 8]] });
    assert.ok(Snap.insideFill(solid, [5, 3]));
    assert.ok(!Snap.insideFill(solid, [9, 7]));
    const trace = g({ id: 2, type: 'trace', points: [[0, 0], [10, 0]], width: 4 });
    assert.ok(Snap.insideFill(trace, [5, 1.9]));
    assert.ok(!Snap.insideFill(trace, [5, 2.1]));
    const pie = g({ id: 3, type: 'pie', points: [[0, 0]], radius: 5, start: 0, end: Math.PI / 2 });
    assert.ok(Snap.insideFill(pie, [2, 2]));
    assert.ok(!Snap.insideFill(pie, [-2, 2]));
    assert.ok(!Snap.insideFill(g(box(4, 0, 0, 10, 10)), [5, 5]), 'a thin polyline is an outline');
  });
});
