// Writes one frame to a connection whose socket is still open; a closing socket drops it.
export function send(conn, frame) {
  if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
}
