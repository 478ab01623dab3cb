TABLE = {"version": "17.0.0"}
