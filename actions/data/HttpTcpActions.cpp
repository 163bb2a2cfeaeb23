/*
 * Registers the TCP/IP action first, then the HTTP one.
 */
#include "HttpTcpActions.h"

#include "ActionGetHTTP.h"
#include "ActionTCPIP.h"
#include "flow/FlowRegistry.h"

void RegisterHttpTcpActions() {
    RegisterAction<TTcpIpAction>();
    RegisterAction<TGetHTTPAction>();
}
