// Lays out the card flexbox case table with the yoga-layout package and
// writes the frames the layout node's test compares against:
//
//   (cd /tmp/oracle && npm install yoga-layout@3.2.1)
//   YOGA_LAYOUT=/tmp/oracle/node_modules/yoga-layout/dist/src/index.js \
//   node tools/card_flex_oracle.mjs \
//       map_modules/components/card/tests/data/flex_cases.txt \
//       map_modules/components/card/tests/data/flex_frames.txt
//
// The case table: "case NAME" starts a case; "n ID PARENT key=value..."
// adds a node (PARENT "-" for the root), children in line order. Keys:
// w h minw minh maxw maxh (a number, N% or auto), dir (column,
// column-reverse, row, row-reverse), justify, items, self, content (the
// codes 0..5), grow, ratio, display=none, abs=1, and per edge
// pad.E mar.E border.E pos.E with E one of all start end top bottom left
// right (mar also takes auto). Every case is laid out with an undefined
// available size, left to right. The frames: "case NAME", then one line
// "ID left top width height" per node, in line order.
import fs from 'node:fs';

const yoga = await import(process.env.YOGA_LAYOUT ?? 'yoga-layout');
const Yoga = yoga.default;
const { Direction, Display, Edge, FlexDirection, PositionType } = yoga;

const edges = {
  all: Edge.All, start: Edge.Start, end: Edge.End, top: Edge.Top,
  bottom: Edge.Bottom, left: Edge.Left, right: Edge.Right,
};
const directions = {
  column: FlexDirection.Column, 'column-reverse': FlexDirection.ColumnReverse,
  row: FlexDirection.Row, 'row-reverse': FlexDirection.RowReverse,
};

function value(text) {
  if (text === 'auto' || text.endsWith('%')) return text;
  return Number(text);
}

function applyStyle(node, key, text) {
  const [name, edgeName] = key.split('.');
  const edge = edges[edgeName];
  switch (name) {
    case 'w': node.setWidth(value(text)); break;
    case 'h': node.setHeight(value(text)); break;
    case 'minw': node.setMinWidth(value(text)); break;
    case 'minh': node.setMinHeight(value(text)); break;
    case 'maxw': node.setMaxWidth(value(text)); break;
    case 'maxh': node.setMaxHeight(value(text)); break;
    case 'dir': node.setFlexDirection(directions[text]); break;
    case 'justify': node.setJustifyContent(Number(text)); break;
    case 'items': node.setAlignItems(Number(text)); break;
    case 'self': node.setAlignSelf(Number(text)); break;
    case 'content': node.setAlignContent(Number(text)); break;
    case 'grow': node.setFlexGrow(Number(text)); break;
    case 'ratio': node.setAspectRatio(Number(text)); break;
    case 'display': node.setDisplay(text === 'none' ? Display.None : Display.Flex); break;
    case 'abs': node.setPositionType(PositionType.Absolute); break;
    case 'pad': node.setPadding(edge, value(text)); break;
    case 'mar': node.setMargin(edge, value(text)); break;
    case 'border': node.setBorder(edge, Number(text)); break;
    case 'pos': node.setPosition(edge, value(text)); break;
    default: throw new Error(`unknown key ${key}`);
  }
}

function layOut(name, lines, out) {
  const nodes = new Map();
  const order = [];
  let root = null;
  for (const line of lines) {
    const [, id, parent, ...styles] = line.split(/\s+/);
    const node = Yoga.Node.create();
    for (const style of styles) {
      const at = style.indexOf('=');
      applyStyle(node, style.slice(0, at), style.slice(at + 1));
    }
    if (parent === '-') {
      root = node;
    } else {
      const owner = nodes.get(parent);
      owner.insertChild(node, owner.getChildCount());
    }
    nodes.set(id, node);
    order.push(id);
  }
  root.calculateLayout(undefined, undefined, Direction.LTR);
  out.push(`case ${name}`);
  for (const id of order) {
    const frame = nodes.get(id).getComputedLayout();
    out.push(`${id} ${frame.left} ${frame.top} ${frame.width} ${frame.height}`);
  }
  root.freeRecursive();
}

const [casesPath, framesPath] = process.argv.slice(2);
const out = ['# Frames of flex_cases.txt by yoga-layout 3.2.1 (tools/card_flex_oracle.mjs); do not edit.'];
let name = null;
let lines = [];
for (const raw of fs.readFileSync(casesPath, 'utf8').split('\n')) {
  const line = raw.trim();
  if (line === '' || line.startsWith('#')) continue;
  if (line.startsWith('case ')) {
    if (name !== null) layOut(name, lines, out);
    name = line.slice(5).trim();
    lines = [];
  } else {
    lines.push(line);
  }
}
if (name !== null) layOut(name, lines, out);
fs.writeFileSync(framesPath, out.join('\n') + '\n');
