# Reads the Prometheus text format on standard input with the Prometheus
# Python client's own parser (Debian's python3-prometheus-client) and prints
# its metric families as JSON: [{name, type, samples: [{name, labels, value}]}].
# Exit 77 when the parser is not installed; 1 when the text does not parse.
import json
import sys

try:
    from prometheus_client.parser import text_string_to_metric_families
except ImportError:
    print("prometheus_text.py: python3-prometheus-client is not installed: skipped", file=sys.stderr)
    sys.exit(77)

try:
    families = [
        {
            "name": f.name,
            "type": f.type,
            "samples": [{"name": s.name, "labels": s.labels, "value": s.value} for s in f.samples],
        }
        for f in text_string_to_metric_families(sys.stdin.read())
    ]
except ValueError as e:
    print(f"prometheus_text.py: {e}", file=sys.stderr)
    sys.exit(1)
json.dump(families, sys.stdout)
