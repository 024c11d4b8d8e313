// The geometry of the page's drawing aids: object snaps (the point of the drawing the cursor
// is near), ortho, and the tests of window selection and of a click inside a filled shape.
// Pure functions over entities as the host describes them; the page's own shape helpers
// (what an insert draws, a trace's corners, a wide polyline's outline) are handed in, so that
// what is snapped to is what is drawn. Node's tests load this file as a module.
'use strict';

const KorvaneSnap = (() => {
  const TAU = 2 * Math.PI;
  const EPS = 1e-9;

  // The snap kinds in the order that breaks a tie between two candidates equally near.
  const KINDS = ['endpoint', 'intersection', 'midpoint', 'centre', 'perpendicular', 'insertion', 'nearest'];
  const NAMES = {
    endpoint: 'Endpoint', midpoint: 'Midpoint', centre: 'Centre', nearest: 'Nearest',
    intersection: 'Intersection', perpendicular: 'Perpendicular', insertion: 'Insertion',
  };

  const sub = (a, b) => [a[0] - b[0], a[1] - b[1]];
  const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1]);
  const xy = (p) => [p[0], p[1]];
  const mid = (a, b) => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  const onCircle = (c, r, t) => [c[0] + r * Math.cos(t), c[1] + r * Math.sin(t)];

  // The sweep of an arc from start to end, counter-clockwise, in (0, 2π].
  function sweepOf(start, end) {
    let s = (end - start) % TAU;
    if (s < 0) s += TAU;
    return s > 1e-12 ? s : TAU;
  }

  // Whether the direction t lies on the arc (a0, sweep).
  function onArc(arc, t) {
    if (arc.sweep >= TAU - EPS) return true;
    let d = (t - arc.a0) % TAU;
    if (d < 0) d += TAU;
    return d <= arc.sweep + EPS || d >= TAU - EPS;
  }

  // ---------------------------------------------------------------- what an entity offers

  // An entity's geometry: segments and arcs (what nearest, perpendicular and intersection use),
  // the points of the point snaps, the filled areas (a click inside picks), and the box.
  function geometry(e, helpers) {
    const g = { segs: [], arcs: [], ends: [], mids: [], centres: [], inserts: [], areas: [], box: null };
    addEntity(g, e, helpers || {}, true);
    g.box = boxOf(g);
    return g;
  }

  function addSeg(g, a, b) {
    a = xy(a); b = xy(b);
    g.segs.push([a, b]);
    g.ends.push(a, b);
    g.mids.push(mid(a, b));
  }

  function addRing(g, pts) {
    for (let i = 0; i < pts.length; i++) addSeg(g, pts[i], pts[(i + 1) % pts.length]);
  }

  function addEntity(g, e, helpers, top) {
    const p = e.points || [];
    switch (e.type) {
      case 'line':
        addSeg(g, p[0], p[1]);
        break;
      case 'polyline': {
        const closed = e.closed && p.length > 2;
        for (let i = 1; i < p.length; i++) addSeg(g, p[i - 1], p[i]);
        if (closed) addSeg(g, p[p.length - 1], p[0]);
        if (p.length === 1) g.ends.push(xy(p[0]));
        if ((e.width || e.end_width) && helpers.polylineQuads)
          for (const q of helpers.polylineQuads(e)) g.areas.push({ poly: q.map(xy) });
        break;
      }
      case 'trace': {
        // The centre line carries the points given (an arrow's tail and the head's base), the
        // outline the corners drawn.
        addSeg(g, p[0], p[1]);
        if (helpers.traceCorners) {
          const corners = helpers.traceCorners(e).map(xy);
          addRing(g, corners);
          g.areas.push({ poly: corners });
        }
        break;
      }
      case 'solid':
        addRing(g, p);
        g.areas.push({ poly: p.map(xy) });
        break;
      case 'circle':
        g.arcs.push({ c: xy(p[0]), r: e.radius, a0: 0, sweep: TAU });
        g.centres.push(xy(p[0]));
        break;
      case 'arc':
      case 'pie': {
        const c = xy(p[0]), arc = { c, r: e.radius, a0: e.start, sweep: sweepOf(e.start, e.end) };
        g.arcs.push(arc);
        g.centres.push(c);
        if (arc.sweep < TAU) {
          const a = onCircle(c, e.radius, arc.a0), b = onCircle(c, e.radius, arc.a0 + arc.sweep);
          g.ends.push(a, b);
          g.mids.push(onCircle(c, e.radius, arc.a0 + arc.sweep / 2));
          if (e.type === 'pie') { addSeg(g, c, a); addSeg(g, c, b); }
        }
        if (e.type === 'pie') g.areas.push({ sector: arc });
        break;
      }
      case 'text':
        if (top) g.inserts.push(xy(p[0]));
        g.areas.push({ poly: textBox(e), text: true });
        break;
      case 'insert':
        // An insert snaps to what its block draws and, as a whole, to its insertion point.
        if (top) g.inserts.push(xy(p[0]));
        if (helpers.flatten) for (const part of helpers.flatten(e)) addEntity(g, part, helpers, false);
        break;
      default:
        for (const q of p) g.ends.push(xy(q));
    }
  }

  // The box of a text as the host's boxed texts measure it: three quarters of its height a
  // character, its height tall, turned with the text.
  function textBox(e) {
    const h = e.height || 0, w = 0.75 * h * (e.width_factor || 1) * [...(e.text || '')].length;
    const x0 = e.centred ? -w / 2 : 0, y0 = e.centred ? -h / 2 : 0;
    const c = Math.cos(e.angle || 0), s = Math.sin(e.angle || 0), [px, py] = e.points[0];
    return [[x0, y0], [x0 + w, y0], [x0 + w, y0 + h], [x0, y0 + h]].map(([x, y]) => [px + x * c - y * s, py + x * s + y * c]);
  }

  function arcBox(arc, add) {
    add(onCircle(arc.c, arc.r, arc.a0));
    add(onCircle(arc.c, arc.r, arc.a0 + arc.sweep));
    for (let k = 0; k < 4; k++) if (onArc(arc, k * Math.PI / 2)) add(onCircle(arc.c, arc.r, k * Math.PI / 2));
  }

  function boxOf(g) {
    let b = null;
    const add = (q) => {
      if (!isFinite(q[0]) || !isFinite(q[1])) return;
      if (!b) { b = [q[0], q[1], q[0], q[1]]; return; }
      b[0] = Math.min(b[0], q[0]); b[1] = Math.min(b[1], q[1]); b[2] = Math.max(b[2], q[0]); b[3] = Math.max(b[3], q[1]);
    };
    for (const [a, c] of g.segs) { add(a); add(c); }
    for (const arc of g.arcs) arcBox(arc, add);
    for (const q of g.ends) add(q);
    for (const q of g.inserts) add(q);
    for (const area of g.areas) if (area.poly) area.poly.forEach(add); else arcBox(area.sector, add);
    return b;
  }

  // A cache of the geometry of entities, by the entity object: the page replaces an entity's
  // object when the entity changes. depOf(e) names what else the geometry was made from (an
  // insert's block definition), and a new one makes it again.
  function cache(helpers, depOf = () => undefined) {
    const made = new WeakMap();
    return (e) => {
      const dep = depOf(e);
      const hit = made.get(e);
      if (hit && hit.dep === dep) return hit.g;
      const g = geometry(e, helpers);
      made.set(e, { g, dep });
      return g;
    };
  }

  // The boxes of many entities in one array, made once for a drawing that does not change:
  // near(p, r) lists the entities whose box comes within r of p without touching the others.
  function boxIndex(entities, geometryOf) {
    const items = [...entities], boxes = new Float64Array(items.length * 4);
    items.forEach((e, i) => boxes.set(geometryOf(e).box || [Infinity, Infinity, -Infinity, -Infinity], i * 4));
    return {
      near(p, r) {
        const out = [];
        for (let i = 0, j = 0; i < items.length; i++, j += 4)
          if (p[0] >= boxes[j] - r && p[0] <= boxes[j + 2] + r && p[1] >= boxes[j + 1] - r && p[1] <= boxes[j + 3] + r)
            out.push(items[i]);
        return out;
      },
    };
  }

  // ---------------------------------------------------------------- nearest points

  function footOnSeg([a, b], p) {
    const d = sub(b, a), l2 = d[0] * d[0] + d[1] * d[1];
    const t = l2 ? Math.max(0, Math.min(1, ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1]) / l2)) : 0;
    // The ends exactly, so that a point at an end is the end's own value.
    if (t === 0) return a;
    if (t === 1) return b;
    return along([a, b], t, p);
  }

  // The point at t along the segment whose foot from p it is; on a horizontal or vertical
  // segment its coordinates are p's and the segment's own, not sums that round.
  function along([a, b], t, p) {
    if (a[1] === b[1]) return [p[0], a[1]];
    if (a[0] === b[0]) return [a[0], p[1]];
    return [a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])];
  }

  function nearestOnArc(arc, p) {
    const t = Math.atan2(p[1] - arc.c[1], p[0] - arc.c[0]);
    if (p[0] === arc.c[0] && p[1] === arc.c[1]) return onCircle(arc.c, arc.r, arc.a0);
    if (onArc(arc, t)) return onCircle(arc.c, arc.r, t);
    const a = onCircle(arc.c, arc.r, arc.a0), b = onCircle(arc.c, arc.r, arc.a0 + arc.sweep);
    return dist(a, p) <= dist(b, p) ? a : b;
  }

  const nearestOn = (prim, p) => prim.length === 2 ? footOnSeg(prim, p) : nearestOnArc(prim, p);

  // The foot of the perpendicular from `from` on the segment, when it lies on the segment.
  function perpendicularOnSeg([a, b], from) {
    const d = sub(b, a), l2 = d[0] * d[0] + d[1] * d[1];
    if (!l2) return null;
    const t = ((from[0] - a[0]) * d[0] + (from[1] - a[1]) * d[1]) / l2;
    if (t < -EPS || t > 1 + EPS) return null;
    return along([a, b], Math.max(0, Math.min(1, t)), from);
  }

  function perpendicularOnArc(arc, from) {
    const l = dist(from, arc.c);
    if (!l) return [];
    const out = [];
    for (const s of [1, -1]) {
      const q = [arc.c[0] + s * arc.r * (from[0] - arc.c[0]) / l, arc.c[1] + s * arc.r * (from[1] - arc.c[1]) / l];
      if (onArc(arc, Math.atan2(q[1] - arc.c[1], q[0] - arc.c[0]))) out.push(q);
    }
    return out;
  }

  // ---------------------------------------------------------------- intersections

  function segSeg([a, b], [c, d]) {
    const r = sub(b, a), s = sub(d, c), den = r[0] * s[1] - r[1] * s[0];
    if (Math.abs(den) < 1e-15) return [];
    const w = sub(c, a), t = (w[0] * s[1] - w[1] * s[0]) / den, u = (w[0] * r[1] - w[1] * r[0]) / den;
    if (t < -EPS || t > 1 + EPS || u < -EPS || u > 1 + EPS) return [];
    // Where the crossing is an end of either, the end itself.
    for (const q of [a, b]) if ((q === a ? t : 1 - t) <= EPS) return [q];
    for (const q of [c, d]) if ((q === c ? u : 1 - u) <= EPS) return [q];
    // Axis-parallel segments give the crossing their fixed coordinates exactly.
    const x = a[0] === b[0] ? a[0] : c[0] === d[0] ? c[0] : a[0] + t * r[0];
    const y = a[1] === b[1] ? a[1] : c[1] === d[1] ? c[1] : a[1] + t * r[1];
    return [[x, y]];
  }

  function segArc([a, b], arc) {
    const d = sub(b, a), f = sub(a, arc.c);
    const A = d[0] * d[0] + d[1] * d[1], B = 2 * (f[0] * d[0] + f[1] * d[1]), C = f[0] * f[0] + f[1] * f[1] - arc.r * arc.r;
    if (!A) return [];
    const disc = B * B - 4 * A * C;
    if (disc < 0) return [];
    const root = Math.sqrt(disc), out = [];
    for (const t of disc === 0 ? [-B / (2 * A)] : [(-B - root) / (2 * A), (-B + root) / (2 * A)]) {
      if (t < -EPS || t > 1 + EPS) continue;
      const q = [a[0] + t * d[0], a[1] + t * d[1]];
      if (onArc(arc, Math.atan2(q[1] - arc.c[1], q[0] - arc.c[0]))) out.push(q);
    }
    return out;
  }

  function arcArc(p, q) {
    const l = dist(p.c, q.c);
    if (!l || l > p.r + q.r || l < Math.abs(p.r - q.r)) return [];
    const a = (p.r * p.r - q.r * q.r + l * l) / (2 * l), h = Math.sqrt(Math.max(0, p.r * p.r - a * a));
    const ux = (q.c[0] - p.c[0]) / l, uy = (q.c[1] - p.c[1]) / l, m = [p.c[0] + a * ux, p.c[1] + a * uy];
    const out = [];
    for (const s of h ? [1, -1] : [1]) {
      const x = [m[0] - s * h * uy, m[1] + s * h * ux];
      const on = (arc) => onArc(arc, Math.atan2(x[1] - arc.c[1], x[0] - arc.c[0]));
      if (on(p) && on(q)) out.push(x);
    }
    return out;
  }

  function intersections(p, q) {
    if (p.length === 2) return q.length === 2 ? segSeg(p, q) : segArc(p, q);
    return q.length === 2 ? segArc(q, p) : arcArc(p, q);
  }

  // ---------------------------------------------------------------- the snap

  function nearBox(b, p, r) {
    return b && p[0] >= b[0] - r && p[0] <= b[2] + r && p[1] >= b[1] - r && p[1] <= b[3] + r;
  }

  // The snap point nearest the cursor within the aperture (a distance in drawing units), or
  // null. options: kinds (a Set of the kinds on), aperture, base (the point a perpendicular is
  // dropped from, or null), geometryOf (an entity's geometry, usually a cache()).
  // Point snaps win over nearest; among them the closest to the cursor, ties by KINDS' order.
  // The point returned is the geometry's own value wherever the snap is an end, a vertex or a
  // coordinate of an axis-parallel line, so that an answer made of it is exact.
  function find(entities, cursor, options) {
    const { kinds, aperture } = options;
    const geometryOf = options.geometryOf || ((e) => geometry(e, options.helpers));
    const base = options.base ? xy(options.base) : null;
    let best = null;
    const offer = (kind, point, d) => {
      if (!kinds.has(kind) || d > aperture) return;
      if (!best || d < best.d - 1e-12 || (Math.abs(d - best.d) <= 1e-12 && KINDS.indexOf(kind) < KINDS.indexOf(best.kind)))
        best = { kind, point, d };
    };
    const near = [];
    for (const e of entities) {
      const g = geometryOf(e);
      if (!nearBox(g.box, cursor, aperture)) continue;
      for (const q of g.ends) offer('endpoint', q, dist(q, cursor));
      for (const q of g.mids) offer('midpoint', q, dist(q, cursor));
      for (const q of g.inserts) offer('insertion', q, dist(q, cursor));
      for (const q of g.centres) offer('centre', q, dist(q, cursor));
      for (const s of g.segs) if (dist(footOnSeg(s, cursor), cursor) <= aperture) near.push(s);
      for (const arc of g.arcs) {
        if (dist(nearestOnArc(arc, cursor), cursor) > aperture) continue;
        near.push(arc);
        // Near the curve the centre is offered too, behind every point snap close by.
        offer('centre', arc.c, aperture);
      }
    }
    if (base && kinds.has('perpendicular'))
      for (const prim of near)
        for (const q of prim.length === 2 ? [perpendicularOnSeg(prim, base)].filter(Boolean) : perpendicularOnArc(prim, base))
          offer('perpendicular', q, dist(q, cursor));
    if (kinds.has('intersection')) {
      const n = Math.min(near.length, 64);
      for (let i = 0; i < n; i++)
        for (let j = i + 1; j < n; j++)
          for (const q of intersections(near[i], near[j])) offer('intersection', q, dist(q, cursor));
    }
    if (!best && kinds.has('nearest'))
      for (const prim of near) { const q = nearestOn(prim, cursor); offer('nearest', q, dist(q, cursor)); }
    return best && { kind: best.kind, name: NAMES[best.kind], point: best.point };
  }

  // The point held horizontal or vertical from the base, whichever is nearer the cursor.
  function ortho(base, p) {
    return Math.abs(p[0] - base[0]) >= Math.abs(p[1] - base[1]) ? [p[0], base[1]] : [base[0], p[1]];
  }

  // ---------------------------------------------------------------- selection

  const inRect = (q, r) => q[0] >= r[0] && q[0] <= r[2] && q[1] >= r[1] && q[1] <= r[3];

  // A window rectangle [xmin, ymin, xmax, ymax] from two corners.
  function rect(a, b) {
    return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[0], b[0]), Math.max(a[1], b[1])];
  }

  function rectEdges(r) {
    const c = [[r[0], r[1]], [r[2], r[1]], [r[2], r[3]], [r[0], r[3]]];
    return c.map((q, i) => [q, c[(i + 1) % 4]]);
  }

  function insidePoly(poly, p) {
    let inside = false;
    for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
      const a = poly[i], b = poly[j];
      if ((a[1] > p[1]) !== (b[1] > p[1]) && p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
    return inside;
  }

  function insideArea(area, p) {
    if (area.poly) return insidePoly(area.poly, p);
    const s = area.sector;
    return dist(p, s.c) <= s.r && (s.sweep >= TAU || onArc(s, Math.atan2(p[1] - s.c[1], p[0] - s.c[0])));
  }

  // Whether the entity lies wholly inside the window (selection left to right).
  function inside(g, r) {
    return !!g.box && inRect([g.box[0], g.box[1]], r) && inRect([g.box[2], g.box[3]], r);
  }

  // Whether the entity lies in the window or crosses its edge (selection right to left).
  function crosses(g, r) {
    if (!g.box || g.box[0] > r[2] || g.box[2] < r[0] || g.box[1] > r[3] || g.box[3] < r[1]) return false;
    if (inside(g, r)) return true;
    const edges = rectEdges(r);
    for (const s of g.segs) if (inRect(s[0], r) || inRect(s[1], r) || edges.some((e) => segSeg(s, e).length)) return true;
    for (const arc of g.arcs) {
      if (inRect(onCircle(arc.c, arc.r, arc.a0), r)) return true;
      if (edges.some((e) => segArc(e, arc).length)) return true;
    }
    for (const q of [...g.ends, ...g.inserts]) if (inRect(q, r)) return true;
    // A filled shape (or a text's box) that the window lies in, or whose outline it crosses.
    const corner = [r[0], r[1]];
    for (const area of g.areas) {
      if (insideArea(area, corner)) return true;
      if (area.poly) {
        for (let i = 0; i < area.poly.length; i++) {
          const s = [area.poly[i], area.poly[(i + 1) % area.poly.length]];
          if (inRect(s[0], r) || edges.some((e) => segSeg(s, e).length)) return true;
        }
      }
    }
    return false;
  }

  // Whether a click at p lies inside one of the entity's filled shapes (a solid, a trace, a
  // wide polyline, a pie slice, a text's box).
  function insideFill(g, p) {
    return nearBox(g.box, p, 0) && g.areas.some((area) => insideArea(area, p));
  }

  return { KINDS, NAMES, geometry, cache, boxIndex, find, ortho, rect, inside, crosses, insideFill };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = KorvaneSnap;
