#pragma once

// Registers the web-service, TCP/IP and Get HTTP actions (RegisterDataActions calls it).
void RegisterHttpTcpActions();
