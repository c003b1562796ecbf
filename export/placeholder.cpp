// Filled by the exports.
