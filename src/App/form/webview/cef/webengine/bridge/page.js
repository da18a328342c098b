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

    // A call is "q<id> <request>" or "m<JSON of {method, args}>", a plain
    // string: only strings cross between the worlds, and a query, the call
    // pages make most, needs no JSON on its way.
    function post(text) {
        document.dispatchEvent(new CustomEvent('corvane-bridge-call', { detail: text }));
    }

    // An answer is "<id> <1 or 0: success> <code> <response>".
    document.addEventListener('corvane-bridge-answer', function (event) {
        var text = event.detail;
        if (typeof text !== 'string')
            return;
        var a = text.indexOf(' ');
        var b = a < 0 ? -1 : text.indexOf(' ', a + 2);
        var c = b < 0 ? -1 : text.indexOf(' ', b + 1);
        if (c < 0)
            return;
        var id = text.substring(0, a);
        var query = pending[id];
        if (!query)
            return;
        delete pending[id];
        var response = text.substring(c + 1);
        if (text.charAt(a + 1) === '1') {
            if (typeof query.onSuccess === 'function')
                query.onSuccess(response);
        } else if (typeof query.onFailure === 'function') {
            query.onFailure(Number(text.substring(b + 1, c)), response);
        }
    });

    var bridge = {
        // {request, onSuccess(response), onFailure(code, message)} -> id
        cefQuery: function (query) {
            var q = query || {};
            var id = nextId++;
            pending[id] = q;
            post('q' + id + ' ' + (q.request === undefined ? '' : String(q.request)));
            return id;
        },
        // Forgets the query: its answer, if any, is dropped.
        cefQueryCancel: function (id) {
            delete pending[id];
        },
        invokeMethod: function (method) {
            post('m' + JSON.stringify({ method: String(method), args: Array.prototype.slice.call(arguments, 1) }));
        }
    };
    Object.defineProperty(window, name, { value: Object.freeze(bridge) });
})();
