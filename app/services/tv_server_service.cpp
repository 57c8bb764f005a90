#include "app/services/tv_server_service.h"

#include "app/app_context.h"

TvServerService::TvServerService(AppContext& context)
    : m_context(context)
{
}

TvServerService::~TvServerService() = default;

QCoro::Task<> TvServerService::startServer()
{
    m_serving = true;
    Q_EMIT servingChanged(true);
    co_return;
}

QCoro::Task<> TvServerService::stopServer()
{
    m_serving = false;
    Q_EMIT servingChanged(false);
    co_return;
}
