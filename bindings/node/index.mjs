// ES module entry: the same objects as the CommonJS entry, so that `import` and `require` in one
// program share one loaded native module.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const cadenza = require('./index.js');

export const { CadenzaParser, ReleaseStream, availability, availabilityWindows } = cadenza;
export default cadenza;
