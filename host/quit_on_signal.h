#pragma once

// Makes a termination request from outside (SIGTERM from a service manager or `kill`, SIGINT from a
// terminal) end the event loop the normal way, so the program closes like a closed window: the closing
// log line is written and the application goes down in order.
void quitEventLoopOnTermination();
