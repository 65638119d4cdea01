// replaced by the gtk backend
