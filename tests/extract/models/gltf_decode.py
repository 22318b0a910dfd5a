"""Reads back a glTF model's buffer and nodes with nothing but the standard
library, for the writer's tests.

  gltf_decode.py accessors FILE.gltf   one line per accessor: "aN: v v v ..."
                                       (floats as repr, NaN as nan:BITS)
  gltf_decode.py quats FILE.gltf       one line per node with extras.euler:
                                       "node N D", D the largest difference
                                       between its rotation and the product of
                                       axis rotations z(c) y(b) x(a) of the euler
                                       angles (a, b, c)
"""
import json
import math
import os
import struct
import sys

FORMATS = {5126: ('f', 4), 5121: ('B', 1), 5123: ('H', 2)}
COMPONENTS = {'SCALAR': 1, 'VEC2': 2, 'VEC3': 3, 'VEC4': 4}


def text(value, bits):
    if isinstance(value, float) and math.isnan(value):
        return 'nan:%08x' % bits
    return repr(value)


def accessors(path):
    doc = json.load(open(path))
    folder = os.path.dirname(path)
    data = open(os.path.join(folder, doc['buffers'][0]['uri']), 'rb').read()
    assert len(data) == doc['buffers'][0]['byteLength']
    for n, a in enumerate(doc.get('accessors', [])):
        view = doc['bufferViews'][a['bufferView']]
        code, size = FORMATS[a['componentType']]
        count = a['count'] * COMPONENTS[a['type']]
        at = view['byteOffset'] + a['byteOffset']
        assert at + count * size <= view['byteOffset'] + view['byteLength']
        values = struct.unpack_from('<%d%s' % (count, code), data, at)
        bits = struct.unpack_from('<%dI' % count, data, at) if code == 'f' else values
        print('a%d: %s' % (n, ' '.join(text(v, b) for v, b in zip(values, bits))))


def product(p, q):
    (px, py, pz, pw), (qx, qy, qz, qw) = p, q
    return (pw * qx + px * qw + py * qz - pz * qy,
            pw * qy - px * qz + py * qw + pz * qx,
            pw * qz + px * qy - py * qx + pz * qw,
            pw * qw - px * qx - py * qy - pz * qz)


def axis(k, angle):
    q = [0.0, 0.0, 0.0, math.cos(angle / 2)]
    q[k] = math.sin(angle / 2)
    return tuple(q)


def quats(path):
    doc = json.load(open(path))
    for n, node in enumerate(doc['nodes']):
        euler = node.get('extras', {}).get('euler')
        if euler is None:
            continue
        a, b, c = euler
        want = product(axis(2, c), product(axis(1, b), axis(0, a)))
        print('node %d %.3g' % (n, max(abs(x - y) for x, y in zip(node['rotation'], want))))


{'accessors': accessors, 'quats': quats}[sys.argv[1]](sys.argv[2])
