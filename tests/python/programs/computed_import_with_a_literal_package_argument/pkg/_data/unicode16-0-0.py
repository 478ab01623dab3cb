TABLE = {"version": "16.0.0"}
