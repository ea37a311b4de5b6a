// Exercises brunvik.MyDorvak from Node.js. Argument: the build's installation folder (bin/).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const bin = process.argv[2];
if (!bin) throw new Error('usage: brunvik_test.js <bin folder>');
const brunvik = require(path.resolve(bin, 'node/brunvik'));
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brunvik-'));
process.on('exit', () => fs.rmSync(dir, {recursive: true, force: true}));

let passed = 0;
function check(name, body) {
    body();
    passed++;
    console.log(`ok - ${name}`);
}

const files = new brunvik.MyDorvak();
const file = path.join(dir, 't.txt');

check('byte-order mark round trip', () => {
    assert.equal(files.CreateFile(file), true);
    assert.deepEqual(fs.readFileSync(file), Buffer.from([0xff, 0xfe]));
    assert.equal(files.ReadFileAll(file), '\u00ff\u00fe');
    assert.equal(files.LastError(), '');
});

check('x, a, b', () => {
    assert.equal(files.WriteFile(file, 'x'), true);
    assert.equal(files.AppendFile(file, 'a'), true);
    assert.equal(files.AppendFile(file, 'b'), true);
    assert.equal(files.ReadFileAll(file), 'x\r\na\r\nb\r\n');
    assert.equal(files.ReadFileFirstLine(file), 'x');
});

check('failures give false and a message', () => {
    assert.equal(files.WriteFile(path.join(dir, 'missing'), 'x'), false);
    assert.equal(files.LastError(), 'Error : 2::No such file or directory');
    assert.equal(files.DeleteFile(file + '\u0000.bak'), false);  // refused, not cut short
    assert.equal(fs.existsSync(file), true);
    assert.equal(files.IsFileExist(dir), false);
    assert.equal(files.IsFileExist(), false);
    assert.throws(() => brunvik.MyDorvak.prototype.IsFileExist.call({}, file), TypeError);
});

check('folders, copies and moves', () => {
    assert.equal(files.CreateFolder(dir, 'box'), true);
    assert.equal(files.CopyFile(file, path.join(dir, 'box') + '/'), true);
    assert.equal(files.SearchFile(path.join(dir, 'box', 'T.TXT')), path.join(dir, 'box', 't.txt'));
    assert.equal(files.MoveFile(path.join(dir, 'box', 't.txt'), file), false);
    assert.equal(files.RenameFile(path.join(dir, 'box', 't.txt'), file), true);
    assert.equal(files.RenameFolder(dir, 'box', 'crate'), true);
    assert.equal(files.DeleteFolder(dir, 'crate'), true);
    assert.equal(fs.existsSync(path.join(dir, 'crate')), false);
    assert.equal(files.DeleteFile(file), true);
});

console.log(`${passed} passed, 0 failed`);
