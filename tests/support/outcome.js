'use strict';
// What a call gives, sync or async: { value }, or its Error's { code, message }.
const assert = require('node:assert/strict');

async function outcome(call) {
  try {
    return { value: await call() };
  } catch (error) {
    assert.ok(error instanceof Error, String(error));
    return { code: error.code, message: error.message };
  }
}

module.exports = { outcome };
