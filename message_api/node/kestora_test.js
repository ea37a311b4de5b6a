// Queues a message, reads it back from an IN folder and deletes it through kestora, against a
// temporary installation. Argument: the build's installation folder (bin/).
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const bin = process.argv[2];
if (!bin) throw new Error('usage: kestora_test.js <bin folder>');
const install = fs.mkdtempSync(path.join(os.tmpdir(), 'kestora-'));
process.on('exit', () => fs.rmSync(install, {recursive: true, force: true}));
const data = path.join(install, 'data') + '/';
fs.mkdirSync(data);
fs.writeFileSync(path.join(install, 'SetPath.xml'), `<SetPath><IOPath>${data}</IOPath></SetPath>`);
process.env.TOLVOSMS_HOME = install;

const kestora = require(path.resolve(bin, 'node/kestora'));
let passed = 0;
function check(name, body) {
    body();
    passed++;
    console.log(`ok - ${name}`);
}

const text = 'Grüße & <tags> "quoted"';
const out = new kestora.OutgoingMessage();
const queue = path.join(data, 'Msgs/PortCOM3/OUT');
const inFolder = path.join(data, 'Msgs/PortCOM3/IN');

check('Send queues the message', () => {
    out.tolvoSMSport = 'COM3';
    out.DestinationMobile = '+491701234567';
    out.MessageText = text;
    assert.equal(out.MessageText, text);
    assert.equal(out.Send(), true);
});

check('bad destinations and port keys are refused', () => {
    for (const dest of ['+49\u00001', '+49 170', '+', 'abc', '../x', '9'.repeat(5) + 'x'.repeat(10000)]) {
        out.DestinationMobile = dest;
        assert.equal(out.Send(), false, JSON.stringify(dest));
    }
    out.DestinationMobile = '+491701234567';
    for (const port of ['COM', 'COMA', 'COM3/../../x', 'CO\u00003']) {
        out.tolvoSMSport = port;
        assert.equal(out.Send(), false, port);
    }
    out.tolvoSMSport = 'COM3';
    assert.equal(fs.readdirSync(queue).filter((n) => /\.xml$/i.test(n)).length, 1);
});

check('Read gives the record back and Delete removes it', () => {
    const [queued] = fs.readdirSync(queue).filter((n) => /\.xml$/i.test(n));
    fs.mkdirSync(inFolder, {recursive: true});
    fs.copyFileSync(path.join(queue, queued), path.join(inFolder, 'abc.xml'));  // as an engine stores it
    const incoming = new kestora.IncomingMessage();
    incoming.tolvoSMSport = 'com3';
    assert.equal(incoming.AutoDelete, false);
    assert.equal(incoming.Read(), true);
    assert.equal(incoming.MobileNumber, '+491701234567');
    assert.equal(incoming.MessageText, text);
    assert.equal(incoming.MessageTime, '');
    assert.equal(incoming.OriginalText, '');  // a record without OrigTxt
    assert.equal(incoming.SmscTime, '');
    assert.equal(incoming.Delete(), true);
    assert.equal(fs.existsSync(path.join(inFolder, 'abc.xml')), false);
    assert.equal(incoming.Delete(), false);
    assert.equal(incoming.Read(), false);
    assert.throws(() => { incoming.MobileNumber = 'x'; }, TypeError);  // read-only
});

check('OriginalText and SmscTime give the text as it came', () => {
    fs.mkdirSync(inFolder, {recursive: true});
    fs.writeFileSync(path.join(inFolder, 'new.xml'),
        '<Msg><Dest>+4917</Dest><MsgTxt>GRÜSSE</MsgTxt><MsgTime>2026-12-13 09:05:03</MsgTime>' +
        '<OrigTxt>Grüsse &amp;amp; "du"</OrigTxt><SmscTime>2026-12-13T09:05:01+01:00</SmscTime></Msg>');
    const incoming = new kestora.IncomingMessage();
    incoming.tolvoSMSport = 'COM3';
    assert.equal(incoming.Read(), true);
    assert.equal(incoming.MessageText, 'GRÜSSE');
    assert.equal(incoming.OriginalText, 'Grüsse & "du"');
    assert.equal(incoming.SmscTime, '2026-12-13T09:05:01+01:00');
    assert.throws(() => { incoming.OriginalText = 'x'; }, TypeError);  // read-only
    assert.equal(incoming.Delete(), true);
});

check('the container shares its objects', () => {
    const container = new kestora.tolvoMessage();
    container.Incoming.tolvoSMSport = 'COM3';
    assert.equal(container.Incoming.tolvoSMSport, 'COM3');
    const mine = new kestora.OutgoingMessage();
    container.Outgoing = mine;
    container.Outgoing.MessageText = 'shared';
    assert.equal(mine.MessageText, 'shared');
    assert.throws(() => { container.Outgoing = new kestora.IncomingMessage(); }, TypeError);
    assert.throws(() => { container.Incoming = {}; }, TypeError);
    assert.throws(() => kestora.OutgoingMessage.prototype.Send.call({}), TypeError);
});

check('AutoDelete removes the record at Read', () => {
    fs.writeFileSync(path.join(inFolder, 'x.xml'), '<Msg><Dest>+1</Dest><MsgTxt>a&amp;amp;b</MsgTxt></Msg>');
    const incoming = new kestora.IncomingMessage();
    incoming.tolvoSMSport = 'COM3';
    incoming.AutoDelete = true;
    assert.equal(incoming.Read(), true);
    assert.equal(incoming.MessageText, 'a&b');
    assert.equal(fs.existsSync(path.join(inFolder, 'x.xml')), false);
    assert.equal(incoming.Delete(), false);
});

console.log(`${passed} passed, 0 failed`);
