import sys
if "--list" in sys.argv: print("complete")
