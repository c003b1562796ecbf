// Filled by the conversions.
