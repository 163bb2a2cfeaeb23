/*
 * Passes three network action classes to the flow registry, one template call each.
 */
#include "HttpTcpActions.h"

#include "ActionGetHTTP.h"
#include "ActionTCPIP.h"
#include "ActionWebService.h"
#include "flow/FlowRegistry.h"

void RegisterHttpTcpActions() {
    RegisterAction<TWebServiceAction>();
    RegisterAction<TTcpIpAction>();
    RegisterAction<TGetHTTPAction>();
}
