'use strict';
// A Chromecast receiver for the session tests, built on the castv2 package's
// TLS server (an implementation of the channel that is not ours). It plays the
// platform (receiver-0) and the Default Media Receiver application, reports
// every message it receives on stdout as "RECV <json>" and takes commands on
// stdin, one per line, to misbehave on purpose.
//
// Usage: node receiver.js --cert FILE --key FILE [--launch-error]
//        [--launch-silent] [--load-fail] [--app-running]
// Prints "READY <port>" once it listens on 127.0.0.1.

const fs = require('fs');
const readline = require('readline');
const castv2 = require('castv2');
const proto = require('castv2/lib/proto');

const NS_CONNECTION = 'urn:x-cast:com.google.cast.tp.connection';
const NS_HEARTBEAT = 'urn:x-cast:com.google.cast.tp.heartbeat';
const NS_RECEIVER = 'urn:x-cast:com.google.cast.receiver';
const NS_MEDIA = 'urn:x-cast:com.google.cast.media';
const APP_ID = 'CC1AD845';
const TRANSPORT_ID = 'web-7';
const SESSION_ID = 'session-7';
const MEDIA_DURATION = 3600.5;

const args = process.argv.slice(2);
const flag = (name) => args.includes(name);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

let appRunning = flag('--app-running');
let silent = false;
let media = null; // {mediaSessionId, playerState, currentTime, contentId, ...}
let nextMediaSessionId = 1;
let lastClient = null;

const server = new castv2.Server({
  cert: fs.readFileSync(option('--cert')),
  key: fs.readFileSync(option('--key')),
});

function out(line) {
  process.stdout.write(line + '\n');
}

function receiverStatus(requestId) {
  const status = { volume: { level: 1, muted: false } };
  if (appRunning) {
    status.applications = [{
      appId: APP_ID, displayName: 'Default Media Receiver', sessionId: SESSION_ID,
      transportId: TRANSPORT_ID, namespaces: [{ name: NS_MEDIA }], statusText: 'Ready',
    }];
  }
  return { type: 'RECEIVER_STATUS', requestId, status };
}

function mediaStatus(requestId) {
  const status = [];
  if (media) {
    const entry = {
      mediaSessionId: media.mediaSessionId, playbackRate: 1, playerState: media.playerState,
      currentTime: media.currentTime, supportedMediaCommands: 15,
    };
    if (media.idleReason) entry.idleReason = media.idleReason;
    entry.media = { contentId: media.contentId, contentType: media.contentType,
      streamType: 'BUFFERED', duration: MEDIA_DURATION };
    status.push(entry);
  }
  return { type: 'MEDIA_STATUS', requestId, status };
}

function send(clientId, source, destination, namespace, payload) {
  if (!server.clients[clientId]) return;
  server.send(clientId, source, destination, namespace, JSON.stringify(payload));
}

function onReceiverMessage(clientId, sourceId, data) {
  const reply = (payload) => send(clientId, 'receiver-0', sourceId, NS_RECEIVER, payload);
  switch (data.type) {
    case 'GET_STATUS':
      reply(receiverStatus(data.requestId));
      break;
    case 'LAUNCH':
      if (flag('--launch-silent')) break;
      if (flag('--launch-error') || data.appId !== APP_ID) {
        reply({ type: 'LAUNCH_ERROR', requestId: data.requestId, reason: 'NOT_FOUND' });
        break;
      }
      appRunning = true;
      reply(receiverStatus(data.requestId));
      break;
    case 'STOP':
      appRunning = false;
      media = null;
      reply(receiverStatus(data.requestId));
      break;
  }
}

function onMediaMessage(clientId, sourceId, data) {
  const reply = (payload) => send(clientId, TRANSPORT_ID, sourceId, NS_MEDIA, payload);
  if (data.type === 'LOAD') {
    if (flag('--load-fail')) {
      reply({ type: 'LOAD_FAILED', requestId: data.requestId });
      return;
    }
    media = {
      mediaSessionId: nextMediaSessionId++, playerState: 'PLAYING',
      currentTime: typeof data.currentTime === 'number' ? data.currentTime : 0,
      contentId: data.media && data.media.contentId, contentType: data.media && data.media.contentType,
    };
    reply(mediaStatus(data.requestId));
    return;
  }
  if (data.type === 'GET_STATUS') {
    reply(mediaStatus(data.requestId));
    return;
  }
  if (!media || data.mediaSessionId !== media.mediaSessionId) {
    reply({ type: 'INVALID_REQUEST', requestId: data.requestId, reason: 'INVALID_MEDIA_SESSION_ID' });
    return;
  }
  switch (data.type) {
    case 'PLAY': media.playerState = 'PLAYING'; break;
    case 'PAUSE': media.playerState = 'PAUSED'; break;
    case 'SEEK': media.currentTime = data.currentTime; break;
    case 'STOP': media.playerState = 'IDLE'; media.idleReason = 'CANCELLED'; break;
    default:
      reply({ type: 'INVALID_REQUEST', requestId: data.requestId, reason: 'INVALID_COMMAND' });
      return;
  }
  reply(mediaStatus(data.requestId));
}

server.on('message', (clientId, sourceId, destinationId, namespace, data) => {
  lastClient = clientId;
  let parsed = null;
  try { parsed = JSON.parse(data); } catch (e) { parsed = { unparsed: String(data) }; }
  out('RECV ' + JSON.stringify({ source: sourceId, destination: destinationId, namespace, data: parsed }));
  if (namespace === NS_HEARTBEAT) {
    if (parsed.type === 'PING' && !silent)
      send(clientId, destinationId, sourceId, NS_HEARTBEAT, { type: 'PONG' });
  } else if (namespace === NS_RECEIVER && destinationId === 'receiver-0') {
    onReceiverMessage(clientId, sourceId, parsed);
  } else if (namespace === NS_MEDIA && destinationId === TRANSPORT_ID && appRunning) {
    onMediaMessage(clientId, sourceId, parsed);
  }
});

// Raw frames, written past the castv2 encoder to test what the session
// makes of broken input.
function rawFrame(body) {
  const header = Buffer.alloc(4);
  header.writeUInt32BE(body.length, 0);
  return Buffer.concat([header, body]);
}

function encoded(source, destination, namespace, payload, binary) {
  const message = { protocolVersion: 0, sourceId: source, destinationId: destination, namespace };
  if (binary) {
    message.payloadType = 1;
    message.payloadBinary = payload;
  } else {
    message.payloadType = 0;
    message.payloadUtf8 = payload;
  }
  return Buffer.from(proto.CastMessage.serialize(message));
}

function onCommand(line) {
  const [command, ...rest] = line.trim().split(/\s+/);
  const client = lastClient && server.clients[lastClient];
  switch (command) {
    case 'silence':
      silent = true;
      break;
    case 'ping':
      if (client) send(lastClient, 'receiver-0', 'sender-0', NS_HEARTBEAT, { type: 'PING' });
      break;
    case 'status':
      // status <PLAYER_STATE> <currentTime>: an unsolicited media status.
      if (client && media) {
        media.playerState = rest[0];
        media.currentTime = Number(rest[1]);
        send(lastClient, TRANSPORT_ID, '*', NS_MEDIA, mediaStatus(0));
      }
      break;
    case 'stop-app':
      appRunning = false;
      media = null;
      if (client) {
        send(lastClient, 'receiver-0', '*', NS_RECEIVER, receiverStatus(0));
        send(lastClient, TRANSPORT_ID, 'sender-0', NS_CONNECTION, { type: 'CLOSE' });
      }
      break;
    case 'oversize':
      if (client) {
        const header = Buffer.alloc(4);
        header.writeUInt32BE(1024 * 1024, 0);
        client.socket.write(header);
        client.socket.write(Buffer.alloc(1024, 0x41));
      }
      break;
    case 'garbage':
      if (client) {
        const frames = [
          Buffer.from([0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f]),
          Buffer.from([0x08, 0x00, 0x12, 0x40, 0x41]),
          Buffer.alloc(0),
          encoded(TRANSPORT_ID, 'sender-0', NS_MEDIA, '{"type":"MEDIA_STATUS","status":['),
          encoded(TRANSPORT_ID, 'sender-0', NS_MEDIA, '[1,2,3]'),
          encoded(TRANSPORT_ID, 'sender-0', NS_MEDIA, Buffer.from([1, 2, 3]), true),
          encoded(TRANSPORT_ID, 'sender-0', NS_MEDIA,
            '{"type":"MEDIA_STATUS","requestId":"x","status":[{"mediaSessionId":"one","playerState":7,"currentTime":"late"}]}'),
          encoded(TRANSPORT_ID, 'sender-0', NS_MEDIA,
            '{"type":"MEDIA_STATUS","requestId":1e300,"status":[{"mediaSessionId":1e300,"currentTime":1e308}]}'),
          encoded(TRANSPORT_ID, 'someone-else', NS_MEDIA,
            '{"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":99,"playerState":"IDLE"}]}'),
          encoded('web-other', 'sender-0', NS_MEDIA,
            '{"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":98,"playerState":"IDLE"}]}'),
          encoded('receiver-0', 'sender-0', NS_RECEIVER, '{"type":"RECEIVER_STATUS","status":"nope"}'),
        ];
        for (const body of frames) client.socket.write(rawFrame(body));
      }
      break;
    case 'drop':
      if (client) client.socket.destroy();
      break;
  }
  out('DONE ' + command);
}

// The protocol definitions load asynchronously; nothing can be sent before.
function whenProtoLoaded(callback) {
  try {
    proto.CastMessage.serialize({ protocolVersion: 0, sourceId: 'a', destinationId: 'b',
      namespace: 'c', payloadType: 0, payloadUtf8: '' });
    callback();
  } catch (e) {
    setTimeout(() => whenProtoLoaded(callback), 20);
  }
}

whenProtoLoaded(() => {
  server.listen(0, '127.0.0.1', () => {
    out('READY ' + server.server.address().port);
  });
  readline.createInterface({ input: process.stdin }).on('line', onCommand);
  process.stdin.on('end', () => process.exit(0));
});

server.on('error', (err) => {
  out('ERROR ' + err.message);
});
