/*
 * Hands six action classes to the flow registry, iterator before select for each kind; reordering
 * these calls reorders the action list.
 */
#include "DbActions.h"

#include "ActionADO.h"
#include "ActionOrvaneDB.h"
#include "ActionSQLite.h"
#include "flow/FlowRegistry.h"

void RegisterDbActions() {
    RegisterAction<TADOIteratorAction>();
    RegisterAction<TADOSelectAction>();
    RegisterAction<TSQLiteIteratorAction>();
    RegisterAction<TSQLiteSelectAction>();
    RegisterAction<TOrvaneDatabaseIteratorAction>();
    RegisterAction<TOrvaneDatabaseSelectAction>();
}
