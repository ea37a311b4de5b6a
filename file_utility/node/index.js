// brunvik: the file utility for Node.js scripts, a thin layer over libDorvak.so.
//
//   // from the installation's Scripts folder:
//   const brunvik = require(require('path').join(__dirname, '../node/brunvik'));
//   const files = new brunvik.MyDorvak();
//   if (!files.AppendFile('/var/tmp/log.txt', 'done')) console.error(files.LastError());
'use strict';
module.exports = require('./brunvik.node');
