'use strict';
// Differential test of the regular expression engine against this script engine's RegExp ("u" flag, anchored as
// ^(?:...)$, capture offsets from the "d" flag turned into UTF-8 byte offsets).
//
//   node regex_differential.js <regex_driver> <regex_cases.json>
//
// 1. The case table: the expected results written in the table must be what RegExp gives (so the table the unit
//    test reads is right), and the engine must give them too. Refused expressions must be refused by the engine,
//    and RegExp must refuse or accept them as the table says.
// 2. Generated expressions (seeded; REGEX_DIFF_SEED and REGEX_DIFF_COUNT override) over a small alphabet, each
//    against a few inputs: the engine and RegExp must agree on acceptance, match and every capture.

const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [driver, casesPath] = process.argv.slice(2);
if (!driver || !casesPath) {
  console.error('usage: node regex_differential.js <regex_driver> <regex_cases.json>');
  process.exit(2);
}

function byteOffset(text, index) { return Buffer.byteLength(text.slice(0, index), 'utf8'); }

function scriptResult(pattern, flags, input) {
  let expression;
  try {
    expression = new RegExp('^(?:' + pattern + ')$', 'du' + flags);
  } catch (e) {
    return {error: e.message};
  }
  const m = expression.exec(input);
  if (!m) return {groups: null};
  return {groups: m.indices.slice(1).map(s => (s ? [byteOffset(input, s[0]), byteOffset(input, s[1])] : null))};
}

// mulberry32: small, seeded, the same on every machine.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Each generated piece is {text, sample}: sample() gives a text the piece would likely match, so that many inputs
// match and their captures get compared, not only refusals to match.
function generated(seed, count) {
  const next = random(seed);
  const pick = list => list[Math.floor(next() * list.length)];
  const chance = p => next() < p;
  const fixed = (text, choices) => ({text, sample: () => pick(choices)});
  const atoms = [
    fixed('a', ['a']), fixed('b', ['b']), fixed('1', ['1']), fixed('\\/', ['/']), fixed('.', ['a', 'é', '/']),
    fixed('[ab]', ['a', 'b']), fixed('[^a]', ['b', '/']), fixed('[a-b1]', ['a', '1']), fixed('[^\\/]', ['a', 'é']),
    fixed('[^]', ['/', 'b']), fixed('[]', ['a']), fixed('\\d', ['1']), fixed('\\w', ['a', '1']),
    fixed('\\W', ['/', ' ']), fixed('\\s', [' ']), fixed('é', ['é']), fixed('[é-ë]', ['ê']), fixed('A', ['a', 'A']),
    fixed('\\x61', ['a']), fixed('\\u{62}', ['b']), fixed('[^a-b]', ['1']),
  ];
  const assertions = ['^', '$', '\\b', '\\B'];
  const quantifiers = [['*', 0, 3], ['+', 1, 3], ['?', 0, 1], ['{2}', 2, 2], ['{1,}', 1, 3], ['{0,2}', 0, 2],
                       ['{1,3}', 1, 3], ['{0}', 0, 0]];
  const sequence = parts => ({text: parts.map(p => p.text).join(''), sample: () => parts.map(p => p.sample()).join('')});
  // capture: whether capturing groups may appear here (not inside a positive lookahead)
  function expr(depth, capture) {
    const parts = [];
    const n = Math.floor(next() * 3) + (chance(0.1) ? 0 : 1);
    for (let i = 0; i < n; ++i) parts.push(term(depth, capture));
    const first = sequence(parts);
    if (depth >= 3 || !chance(0.3)) return first;
    const rest = expr(depth + 1, capture);
    return {text: first.text + '|' + rest.text, sample: () => (chance(0.5) ? first : rest).sample()};
  }
  function term(depth, capture) {
    const r = next();
    if (r < 0.08) return fixed(pick(assertions), ['']);
    if (r < 0.14 && depth < 3) {
      const negative = chance(0.5);
      const body = expr(depth + 1, capture && negative);
      return {text: (negative ? '(?!' : '(?=') + body.text + ')', sample: () => ''};
    }
    let atom;
    if (r < 0.45 && depth < 3) {
      const inner = expr(depth + 1, capture);
      const text = capture && chance(0.6) ? '(' + inner.text + ')' : '(?:' + inner.text + ')';
      atom = {text, sample: inner.sample};
    } else {
      atom = pick(atoms);
    }
    if (!chance(0.5)) return atom;
    const [q, min, max] = pick(quantifiers);
    const lazy = chance(0.3) ? '?' : '';
    return {
      text: atom.text + q + lazy,
      sample: () => {
        let out = '';
        const times = min + Math.floor(next() * (max - min + 1));
        for (let i = 0; i < times; ++i) out += atom.sample();
        return out;
      },
    };
  }
  const alphabet = ['a', 'b', '1', '/', ' ', 'é', 'A'];
  const out = [];
  for (let i = 0; i < count; ++i) {
    const pattern = expr(0, true);
    const flags = chance(0.2) ? 'i' : '';
    for (let k = 0; k < 4; ++k) {
      // Short inputs: the script engine backtracks, and nested repetitions take it exponential time in the length.
      let input = Array.from(pattern.sample()).slice(0, 10).join('');
      if (k === 3) {
        input = '';
        const length = Math.floor(next() * 7);
        for (let j = 0; j < length; ++j) input += pick(alphabet);
      }
      out.push({pattern: pattern.text, flags, input});
    }
  }
  return out;
}

const table = JSON.parse(fs.readFileSync(casesPath, 'utf8'));
const seed = Number(process.env.REGEX_DIFF_SEED || 20240601);
const count = Number(process.env.REGEX_DIFF_COUNT || 5000);
const random_cases = generated(seed, count);
const all = [
  ...table.matches.map(c => ({pattern: c.pattern, flags: c.flags || '', input: c.input})),
  ...table.refused.map(c => ({pattern: c.pattern, flags: c.flags || '', input: ''})),
  ...random_cases,
];

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'regex-differential-'));
let engine;
try {
  const file = path.join(folder, 'cases.json');
  fs.writeFileSync(file, JSON.stringify(all));
  engine = JSON.parse(execFileSync(driver, [file], {maxBuffer: 1 << 28}).toString());
} finally {
  fs.rmSync(folder, {recursive: true, force: true});
}

let passed = 0;
const failures = [];
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const fail = (what, c, details) => failures.push(`${what}: /${c.pattern}/${c.flags || ''} on ${JSON.stringify(c.input)} ${details}`);
let index = 0;

for (const c of table.matches) {
  const ours = engine[index++];
  const script = scriptResult(c.pattern, c.flags || '', c.input);
  if (!same(script, {groups: c.groups})) {
    fail('table disagrees with RegExp', c, `table ${JSON.stringify(c.groups)}, RegExp ${JSON.stringify(script)}`);
  } else if (!same(ours, {groups: c.groups})) {
    fail('engine disagrees with RegExp', c, `engine ${JSON.stringify(ours)}, RegExp ${JSON.stringify(script)}`);
  } else {
    ++passed;
  }
}
for (const c of table.refused) {
  const ours = engine[index++];
  const script = scriptResult(c.pattern, c.flags || '', '');
  if (!('error' in ours) || !ours.error.includes(c.error)) {
    fail('engine does not refuse as the table says', c, `engine ${JSON.stringify(ours)}, table "${c.error}"`);
  } else if (('error' in script) !== (c.javascript === 'refuses')) {
    fail('RegExp does not ' + c.javascript.replace(/s$/, ''), c, JSON.stringify(script));
  } else {
    ++passed;
  }
}
for (const c of random_cases) {
  const ours = engine[index++];
  const script = scriptResult(c.pattern, c.flags, c.input);
  const agree = 'error' in script ? 'error' in ours : same(ours, script);
  if (agree) {
    ++passed;
  } else {
    fail('generated expression', c, `engine ${JSON.stringify(ours)}, RegExp ${JSON.stringify(script)}`);
  }
}

for (const f of failures.slice(0, 40)) console.log(f);
if (failures.length > 40) console.log(`... and ${failures.length - 40} more`);
console.log(`table: ${table.matches.length} matches, ${table.refused.length} refusals; generated: ${random_cases.length} ` +
            `cases from seed ${seed}`);
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
