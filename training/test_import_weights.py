"""The weight texts read back into the twin give the network that wrote them, and the speech decoder's
checksum is the one its streams carry.

    /usr/bin/python3 -m unittest training/test_import_weights.py
"""

import pathlib
import sys
import tempfile
import unittest

import torch

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import export_weights  # noqa: E402
import import_weights  # noqa: E402
import propack  # noqa: E402
from pellora_model import PelloraNet  # noqa: E402


class ImportWeightsTest(unittest.TestCase):
    def test_round_trip_restores_every_tensor(self):
        torch.manual_seed(5)
        model = PelloraNet()
        with tempfile.TemporaryDirectory() as folder:
            export_weights.write_texts(model, pathlib.Path(folder), "test")
            restored = import_weights.model_from_texts(folder)
        for (name, a), (_, b) in zip(model.state_dict().items(), restored.state_dict().items()):
            self.assertTrue(torch.equal(a, b), name)

    def test_missing_text_is_refused(self):
        model = PelloraNet()
        with tempfile.TemporaryDirectory() as folder:
            export_weights.write_texts(model, pathlib.Path(folder), "test")
            (pathlib.Path(folder) / "WeightTextsBlock11.cpp").unlink()
            with self.assertRaises(ValueError):
                import_weights.model_from_texts(folder)


class ProPackTest(unittest.TestCase):
    def test_checksum_is_crc16_arc(self):
        self.assertEqual(propack.crc16(b"123456789"), 0xBB3D)

    def test_damaged_stream_is_refused(self):
        for stream in (b"", b"RNC\x02" + bytes(20), b"RNC\x01" + bytes(4) + (10).to_bytes(4, "big") + bytes(10)):
            with self.assertRaises(ValueError):
                propack.unpack(stream)


if __name__ == "__main__":
    unittest.main()
