'use strict';
// Runs an async task per item, at most `concurrency` at a time, and hands the outcomes to
// `emit` in the order of the items. Items are started only while fewer than `window` outcomes
// wait for an earlier, slower item, so memory stays bounded however many items there are.

/**
 * @param {Array} items
 * @param {(item, index) => Promise<any>} task its value is the outcome; a rejection stops the
 *   run and is thrown once the outcomes before it have been emitted
 * @param {(outcome, index) => (void|Promise<void>)} emit awaited before the next outcome is emitted
 */
async function runOrdered(items, { concurrency, window = 2 * concurrency }, task, emit) {
  const done = new Map();
  let nextStart = 0;
  let nextEmit = 0;
  let running = 0;
  let wake = null;

  function signal() {
    if (wake) {
      const resolve = wake;
      wake = null;
      resolve();
    }
  }

  while (nextEmit < items.length) {
    while (running < concurrency && nextStart < items.length && nextStart - nextEmit < window) {
      const index = nextStart++;
      running += 1;
      const finish = (settled) => {
        running -= 1;
        done.set(index, settled);
        signal();
      };
      Promise.resolve()
        .then(() => task(items[index], index))
        .then((value) => finish({ value }), (error) => finish({ error }));
    }
    if (!done.has(nextEmit)) {
      await new Promise((resolve) => { wake = resolve; });
      continue;
    }
    const settled = done.get(nextEmit);
    done.delete(nextEmit);
    if ('error' in settled) throw settled.error;
    await emit(settled.value, nextEmit);
    nextEmit += 1;
  }
}

module.exports = { runOrdered };
