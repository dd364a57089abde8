#pragma once
// Bounds on an HTTP exchange: the connection must be made within the connect
// time-out, a transfer slower than lowSpeedBytes per second for lowSpeedSeconds
// is abandoned (libcurl's code 28), and, when totalTimeoutSeconds is above 0, a
// blocking call ends within that time.
struct HttpStallLimits {
    long connectTimeoutSeconds = 30;
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 60;
    long totalTimeoutSeconds = 0;
};
