#!/usr/bin/env bash
# Peak memory of quorvel-render reading and rendering a large generated MIDI
# file: 16 tracks of dense controller messages in running status, with notes,
# text events and sysex messages among them, a few seconds long.
# A benchmark, not a test.
#   bench/midi-memory.sh [MEGABYTES] [QUORVEL-RENDER]
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes="${1:-20}"
out=build/native/out
render="${2:-$out/quorvel-render}"
if [ "$#" -lt 2 ]; then cmake --build build/native --target quorvel-render QuorvelMono -j2 >/dev/null; fi
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT

python3 - "$megabytes" "$folder/large.mid" <<'EOF'
import struct, sys

size = int(float(sys.argv[1]) * 1024 * 1024)
tracks = 16
per_track = size // tracks

def chunk(tag, body):
    return tag + struct.pack('>I', len(body)) + body

body = []
for number in range(tracks):
    status = 0xB0 | number
    events = bytearray([0x00, status, 0x0B, 0x40, 0x00, 0x90 | number, 36 + number, 0x64])
    count = 0
    while len(events) < per_track - 16:
        count += 1
        if count % 1000 == 0:
            events += b'\x00\xff\x01\x04text\x00\xf0\x03\x7e\x01\xf7\x00' + bytes([status])
            events += bytes([0x0B, count & 0x7F])
        else:
            events += bytes([0x01, 0x0B, count & 0x7F])
    events += bytes([0x00, 0x80 | number, 36 + number, 0x00, 0x00, 0xFF, 0x2F, 0x00])
    body.append(chunk(b'MTrk', bytes(events)))
header = chunk(b'MThd', struct.pack('>HHH', 1, tracks, 30000))
with open(sys.argv[2], 'wb') as f:
    f.write(header + b''.join(body))
EOF

peak() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
echo "MIDI file: $(stat -c %s "$folder/large.mid") bytes"
echo "--info:    $(peak "$render" --info "$folder/large.mid") kB peak"
echo "render:    $(peak "$render" "$out/QuorvelMono.so" "$folder/large.mid" -o "$folder/large.wav" --tail 0 \
    --no-picture --allow-silence) kB peak"
