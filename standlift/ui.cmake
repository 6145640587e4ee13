# The windows: thin Qt Widgets classes over the core. Filled in as the windows arrive.
