// Serves the page's folder at http://127.0.0.1:PORT/ until interrupted,
// each file pre-compressed where the build wrote FILE.gz beside it.
//   node web/serve.mjs FOLDER PORT
import { serve } from './browser.mjs';

const [root, port] = process.argv.slice(2);
await serve(root, { port: Number(port) });
console.log(`Open http://127.0.0.1:${port}/ (Ctrl+C stops the server).`);
