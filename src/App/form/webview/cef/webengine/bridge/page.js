// The bridge object of the page's main frame. It holds no channel itself: each
// call travels as a DOM event to the browser's script in its own world, which
// alone reaches the native side and adds the frame's real address. Answers
// come back the same way.
(function () {
    'use strict';
    var name = __BRIDGE_NAME__;
    if (window[name] !== undefined)
        return;

    var pending = {};
    var nextId = 1;

    function post(message) {
        document.dispatchEvent(new CustomEvent('corvane-bridge-call', { detail: JSON.stringify(message) }));
    }

    document.addEventListener('corvane-bridge-answer', function (event) {
        if (typeof event.detail !== 'string')
            return;
        var answer;
        try {
            answer = JSON.parse(event.detail);
        } catch (e) {
            return;
        }
        var query = pending[answer.id];
        if (!query)
            return;
        delete pending[answer.id];
        if (answer.success) {
            if (typeof query.onSuccess === 'function')
                query.onSuccess(answer.response);
        } else if (typeof query.onFailure === 'function') {
            query.onFailure(answer.code, answer.response);
        }
    });

    var bridge = {
        // {request, onSuccess(response), onFailure(code, message)} -> id
        cefQuery: function (query) {
            var q = query || {};
            var id = nextId++;
            pending[id] = q;
            post({ kind: 'query', id: id, request: q.request === undefined ? '' : String(q.request) });
            return id;
        },
        // Forgets the query: its answer, if any, is dropped.
        cefQueryCancel: function (id) {
            delete pending[id];
        },
        invokeMethod: function (method) {
            post({ kind: 'method', method: String(method), args: Array.prototype.slice.call(arguments, 1) });
        }
    };
    Object.defineProperty(window, name, { value: Object.freeze(bridge) });
})();
