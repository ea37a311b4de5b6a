// kestora: the message API for Node.js scripts, a thin layer over libtolvoMessage.so.
//
//   // from the installation's Scripts folder:
//   const kestora = require(require('path').join(__dirname, '../node/kestora'));
//   const out = new kestora.OutgoingMessage();
//   out.tolvoSMSport = 'COM3'; out.DestinationMobile = '+491701234567'; out.MessageText = 'Hi';
//   if (!out.Send()) throw new Error('not queued');
'use strict';
module.exports = require('./kestora.node');
