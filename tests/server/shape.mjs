// Compares an answer with a test case of the terminology ecosystem by shape,
// as its templates say: "$$" is any value, "$id$", "$uuid$", "$instant$",
// "$date$", "$url$", "$token$", "$string$", "$version$" and "$semver$" a value
// of that kind, "$choice:a|b$" one of those; "$optional-properties$" lists
// the members that may be missing and "$optional$": true marks an array item
// that may be missing. Arrays compare in any order; members that the case
// does not name may be there too. A canonical that holds a version label
// with spaces is carried as valueString, taken for valueUri or valueCanonical.
const KINDS = {
  id: /^[A-Za-z0-9\-.]{1,64}$/,
  uuid: /^(urn:uuid:)?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/,
  instant: /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$/,
  date: /^\d{4}(-\d{2}(-\d{2}(T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2}))?)?)?$/,
  // A canonical may carry its |version, and a version label has spaces.
  url: /^[^\s|]+:[^\s|]+(\|.+)?$/,
  token: /^\S+( \S+)*$/,
  string: /^[\s\S]+$/,
  version: /^\d+\.\d+(\.\d+)?$/,
  semver: /^\d+\.\d+\.\d+([-+].+)?$/,
};

// The differences, as "path: what" lines; none when the answer fits.
export function shapeDifferences(expected, actual, path = '') {
  if (typeof expected === 'string') {
    if (expected === '$$') return [];
    const kind = /^\$([a-z]+)\$$/.exec(expected);
    if (kind && KINDS[kind[1]]) {
      return typeof actual === 'string' && KINDS[kind[1]].test(actual) ? []
        : [`${path}: ${JSON.stringify(actual)} is not a ${kind[1]}`];
    }
    const choice = /^\$choice:(.*)\$$/.exec(expected);
    if (choice) {
      return choice[1].split('|').includes(actual) ? []
        : [`${path}: ${JSON.stringify(actual)} is not one of ${choice[1]}`];
    }
  }
  if (Array.isArray(expected)) {
    if (!Array.isArray(actual)) return [`${path}: not an array`];
    const out = [];
    const used = new Set();
    expected.forEach((item, i) => {
      const optional = item && typeof item === 'object' && item['$optional$'] === true;
      const found = actual.findIndex((a, k) => !used.has(k) && shapeDifferences(item, a).length === 0);
      if (found >= 0) used.add(found);
      else if (!optional) {
        const closest = actual.length > 0 ? shapeDifferences(item, actual[Math.min(i, actual.length - 1)], `${path}[${i}]`) : [];
        out.push(`${path}[${i}]: no item fits ${JSON.stringify(item).slice(0, 200)}`, ...closest.slice(0, 3));
      }
    });
    return out;
  }
  if (expected && typeof expected === 'object') {
    if (!actual || typeof actual !== 'object' || Array.isArray(actual)) return [`${path}: not an object`];
    const optional = new Set(expected['$optional-properties$'] || []);
    const out = [];
    for (let [key, value] of Object.entries(expected)) {
      if (key === '$optional-properties$' || key === '$optional$') continue;
      if (!(key in actual) && (key === 'valueUri' || key === 'valueCanonical') && /\s/.test(actual.valueString ?? ''))
        key = 'valueString';
      if (!(key in actual)) {
        if (!optional.has(key)) out.push(`${path}.${key}: missing`);
        continue;
      }
      out.push(...shapeDifferences(value, actual[key], `${path}.${key}`));
    }
    return out;
  }
  return expected === actual ? [] : [`${path}: ${JSON.stringify(actual)}, not ${JSON.stringify(expected)}`];
}
