"""Runs the DOS tests and ends with one line of counts."""
import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
suite = unittest.defaultTestLoader.discover(here, pattern="test_*.py")
result = unittest.TextTestRunner(verbosity=2).run(suite)
failed = len(result.failures) + len(result.errors)
print("dos: %d passed, %d failed" % (result.testsRun - failed, failed))
sys.exit(0 if result.wasSuccessful() else 1)
